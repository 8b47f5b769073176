// Stands in for an external text editor: appends a line to the file named by
// its one argument and ends.
#include <cstdio>

int main(int argc, char** argv) {
    if (argc != 2)
        return 2;
    std::FILE* file = std::fopen(argv[1], "ab");
    if (!file)
        return 1;
    const bool ok = std::fputs("\nedited outside", file) >= 0;
    return std::fclose(file) == 0 && ok ? 0 : 1;
}
