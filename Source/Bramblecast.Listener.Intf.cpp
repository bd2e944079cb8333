#include "Bramblecast.Listener.Intf.h"
