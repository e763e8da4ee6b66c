#include "PatternMutation.h"
