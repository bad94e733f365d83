#include "SysFuncVeltrix.h"

#include "SysSession.h"

void sfvtx_CreateMemTables()
{
    Session.Params.Levels.clear();
}
