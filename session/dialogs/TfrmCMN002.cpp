#include "session/dialogs/TfrmCMN002.h"
