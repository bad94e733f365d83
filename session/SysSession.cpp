#include "SysSession.h"

TSession Session;
