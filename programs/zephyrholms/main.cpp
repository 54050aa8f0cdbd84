// The island game. Until the game itself lands this starts the application shell.
int main() { return 0; }
