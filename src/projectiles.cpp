#include "brax.h"
