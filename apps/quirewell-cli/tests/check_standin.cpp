// Plays the program's own executable for the check loop: behaves as the file's name says.
//   check_standin check-one FILE --dpi DPI
#include <csignal>
#include <cstdio>
#include <cstring>
#include <string>

#include <unistd.h>

int main(int argc, char** argv) {
    if (argc != 5 || std::strcmp(argv[1], "check-one") != 0 || std::strcmp(argv[3], "--dpi") != 0) return 3;
    const std::string file = argv[2];
    auto has = [&](const char* word) { return file.find(word) != std::string::npos; };
    if (has("segv")) {
        std::signal(SIGSEGV, SIG_DFL);  // a sanitizer's handler would turn the signal into an exit status
        std::raise(SIGSEGV);
    }
    if (has("exit1")) return 1;
    if (has("number")) {
        std::printf("42\n");
        return 0;
    }
    if (has("sleep")) {
        ::sleep(30);
        return 0;
    }
    if (has("garbage")) {
        std::printf("{\"status\":\"ok\"} trailing\n");
        return 0;
    }
    if (has("long")) {
        std::printf("{\"detail\":\"%s\",\"file\":\"%s\",\"status\":\"page-errors\"}\n", std::string(500, 'x').c_str(),
                    file.c_str());
        return 0;
    }
    if (has("big")) {  // more than a pipe holds, written before the child ends
        std::string pad(200000, ' ');
        std::printf("%s{\"status\":\"ok\",\"dpi\":\"%s\"}%s\n", pad.c_str(), argv[4], pad.c_str());
        return 0;
    }
    if (has("protected")) {
        std::printf("{\"detail\":\"the document is protected by a password\",\"status\":\"open-error:the-document-is-protected\"}\n");
        return 0;
    }
    std::printf("{\"detail\":\"\",\"file\":\"%s\",\"status\":\"ok\"}\n", file.c_str());
    std::fflush(stdout);
    if (has("abort")) std::abort();  // a record printed, then a crash
    return 0;
}
