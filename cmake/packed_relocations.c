/* The C library loads a program with packed relative relocations only when the program names the
   library's version for them; lld 14 packs them but does not add that name, so this reference
   does. Weak, so that it is read through the program's table instead of copied into it. */
extern char GLIBC_ABI_DT_RELR[] __attribute__((weak));
void* qw_packed_relocations_version(void) { return GLIBC_ABI_DT_RELR; }
