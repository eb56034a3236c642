// Process entry of the engine.
int main(int, char**) { return 0; }
