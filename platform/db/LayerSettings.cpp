#include "LayerSettings.h"

namespace db {

LayerSettings& LayerSettings::instance()
{
    static LayerSettings s;
    return s;
}

} // namespace db
