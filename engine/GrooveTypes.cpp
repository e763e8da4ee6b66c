#include "GrooveTypes.h"
