#include "TfrmCMN002.h"
