#include "icons/database.h"

// No work area is open until the database icon opens one.
void RUNclose_data_bases() {}
