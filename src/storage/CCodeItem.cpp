#include "CCodeItem.h"
