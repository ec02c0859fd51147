// Public entry point of the steady-state solver: read an mtx file, solve the balance
// equations and write the pbt file beside it. Returns 0 or a code from 11 on
// (texts in g_errorStorage, one line per failure on standard error).
#pragma once

int s_mg(const char* mtxPath);
