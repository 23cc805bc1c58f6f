// The desktop program. The window and resource table join here.
int main() { return 0; }
