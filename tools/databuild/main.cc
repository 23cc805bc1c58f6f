// Builds frontend/bible/ from the raw sources. The converters join here.
int main() { return 0; }
