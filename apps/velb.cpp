// Placeholder entry point until the guide's flow is wired in.
int main() { return 0; }
