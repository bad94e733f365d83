#include "session/dialogs/TfrmCMN003.h"
