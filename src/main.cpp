#include <cstdio>
int main() { std::puts("orebase"); return 0; }
