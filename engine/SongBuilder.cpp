#include "SongBuilder.h"
