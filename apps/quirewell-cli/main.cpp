#include <cstdio>

int main(int argc, char** argv) {
    std::fprintf(stderr, "quirewell-cli: no subcommands yet\n");
    return 1;
}
