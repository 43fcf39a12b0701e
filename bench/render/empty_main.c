/* empty_main: a program that does nothing. One cold start of it, statically linked, is the
   least a CGI request costs; a page's person section is measured against it. */
int main(void) { return 0; }
