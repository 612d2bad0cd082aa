// Code page tables of the stand-in (codepage_tables.cpp).
#pragma once
#include <stdint.h>

extern const uint16_t kCp1251[128];
extern const uint16_t kCp866[128];
extern const uint16_t kCp437[128];
