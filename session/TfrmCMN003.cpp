#include "TfrmCMN003.h"
