#pragma once
// The KeePass 2 records and loaders.

#include "Import.KeeDb.KdbxLoader.h"
#include "Import.KeeDb.KeePassLoader.h"
#include "Import.KeeDb.Record.h"
#include "Import.KeeDb.XmlLoader.h"
