#include "session/SysSession.h"

TSession Session;
