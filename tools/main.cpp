// STUB: replaced by the command-line work.
#include <cstdio>
int main() { std::puts("ximg-bmp: not yet"); return 0; }
