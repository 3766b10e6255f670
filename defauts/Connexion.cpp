#include "Connexion.h"

CDataBase* g_base = nullptr;
