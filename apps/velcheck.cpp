// Placeholder entry point until the data checker is wired in.
int main() { return 0; }
