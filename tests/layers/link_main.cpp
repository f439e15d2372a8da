// Linked with every object of one layer's library and nothing above it: a
// call from that layer into a higher one leaves a symbol undefined.
int main() { return 0; }
