// Placeholder entry until the builder lands: prints the usage text.
#include <cstdio>

int main() {
    std::fputs("NESK usage\n\nnesk [-c <configuration file>] <start> <end>\n"
               "  <start> is start date of build\n  <end>   is end date of build\n\n",
               stderr);
    return 1;
}
