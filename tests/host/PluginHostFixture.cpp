#include "host/PluginHostFixture.h"
