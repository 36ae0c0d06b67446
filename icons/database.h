// The database icon's work areas.
#pragma once

// Closes every database a run opened.
void RUNclose_data_bases();
