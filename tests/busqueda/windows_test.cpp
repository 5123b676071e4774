// What only the Windows file layer does, on a real folder.
#include "pasada.h"

#include "directorio_temporal.h"

#include <gtest/gtest.h>
