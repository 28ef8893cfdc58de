// vendrika: the desktop edition, one window showing the Vendrika server that runs inside it.
#include "src/host/desktop.h"

int main() { return vendrika::host::runDesktop(); }
