// Printing through the system's spooler: its printers, and the print-ready PDF saved or submitted.
#pragma once

#include "quirewell/automation/server.hpp"

namespace qw::automation::printing {

// The spooler's printers, the default one marked; empty when its listing program can't run.
Result<json> printers(Server& server, const json& args);
// Builds the print-ready PDF of the document as it is now and saves it to "path" or submits it to
// "printer".
Result<json> doc_print(Server& server, const json& args);

}  // namespace qw::automation::printing
