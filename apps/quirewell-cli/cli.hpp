// The command-line program: argument grammar, dispatch and the document subcommands.
#pragma once

#include <cstdint>
#include <expected>
#include <memory>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "quirewell/cos/byte_block.hpp"

namespace qw::cli {

using Args = std::span<const std::string>;
// Success, or the failure message without the program-name prefix.
using Outcome = std::expected<void, std::string>;
using SharedBytes = std::shared_ptr<const cos::ByteBlock>;

// A T made of `args`, kept to the end of the process in place of the last T kept: the exit frees it
// at once instead of object by object.
template <class T, class... A>
T& kept_to_exit(A&&... args) {
    static T* kept = nullptr;
    delete std::exchange(kept, new T(std::forward<A>(args)...));
    return *kept;
}

// Writes to standard output; after the first failed write the rest is dropped.
void write_stdout(std::string_view text);
// Flushes standard output; the first write error number, or 0.
int flush_stdout();

// The value after the first argument equal to `name`; absent when that argument is the last.
std::optional<std::string_view> option_value(Args args, std::string_view name);
// Arguments that are neither options (two leading hyphens) nor the value after one.
std::vector<std::string_view> positional_args(Args args);
// The whole file, or "{path}: {system error}".
std::expected<SharedBytes, std::string> read_file(const std::string& path);
// Files are mapped in place (read_file, `run`): one that another program truncates meanwhile
// faults on the next read of a lost page, which then ends the process with
// "quirewell-cli: a file changed while it was being read" and status 1 instead of a crash.
void end_on_file_fault();

// The main heap the program grew ahead and keeps (main sets it up): `room` bytes from `start`, in
// small pages. Each first write to a page of it is a fault, about 4.5 us here, where faulting the
// same pages in with one call costs about 1.6 us a page.
void note_heap_ahead(void* start, std::size_t room);
// Faults in, in one call, the part of that heap a document of `file_bytes` is expected to build
// on this thread (half the file, at most 1 MB: what the opens and reports of the manuals measured
// touched, past their images; a third of it for one of them), beyond what an earlier call faulted
// in. Nothing where no heap was noted or the system cannot. For a file of 256 KB or more, where
// there is another processor, the first helper thread is started and makes the call (unless there
// is one, when this thread does), and this thread goes on: the open never waits for it. As the call
// costs it nothing then, half the file from 512 KB up to 1 MB is faulted in: the reports of the
// manuals of 400 KB to 1.3 MB built 420 KB to 1.7 MB there, and larger files no more for their size
// (6.3 MB, 950 KB). That helper then faults in half the
// file, at most 512 KB, of its own heap.
void fault_in_heap_for(std::uint64_t file_bytes);
// Returns once every call started above has ended.
void wait_for_heap_ahead();

// An optional "+" and decimal digits fitting 64 bits.
std::optional<std::uint64_t> parse_whole_number(std::string_view text);
// Comma-separated 1-based page numbers to 0-based indices, or "bad page number {item}".
std::expected<std::vector<std::uint64_t>, std::string> parse_page_list(std::string_view text);
std::expected<std::uint64_t, std::string> parse_page_item(std::string_view item);

std::string usage();
std::vector<std::string> version_lines();

Outcome info(Args args);
Outcome render(Args args);
Outcome text(Args args);

// The entry point: runs one command line (without the program name) and returns the exit status.
int main(Args args);

}  // namespace qw::cli
