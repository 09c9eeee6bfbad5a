#pragma once
// The KeePass records and loaders.

#include "Import.KeeDb.KdbLoader.h"
#include "Import.KeeDb.KdbxLoader.h"
#include "Import.KeeDb.KeePassLoader.h"
#include "Import.KeeDb.Record.h"
#include "Import.KeeDb.XmlLoader.h"
