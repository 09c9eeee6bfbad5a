#pragma once
// The request handlers of the Vaultik paths, one per path and method.

#include "SimContext.h"

namespace vsim {

// Sign-in, status and message tables.
Reply HandleStatus(Context& ctx);
Reply HandleMessages(Context& ctx);
Reply HandleLogin(Context& ctx);
Reply HandleCertLogin(Context& ctx);
Reply HandleLoginStatus(Context& ctx);
Reply HandleUserConfig(Context& ctx);
Reply HandleSecondFactor(Context& ctx);

// Safe Boxes and Safe Box Groups.
Reply HandleListBoxes(Context& ctx);
Reply HandleListGroupBoxes(Context& ctx);
Reply HandleGetBox(Context& ctx);
Reply HandleCreateBox(Context& ctx);
Reply HandleUpdateBox(Context& ctx);
Reply HandleDeleteBox(Context& ctx);

// Records.
Reply HandleListRecords(Context& ctx);
Reply HandleCreateRecord(Context& ctx);
Reply HandleGetRecord(Context& ctx);
Reply HandleUpdateRecord(Context& ctx);
Reply HandleDeleteRecord(Context& ctx);
Reply HandleGetPasswords(Context& ctx);
Reply HandleSetPasswords(Context& ctx);
Reply HandleUpload(Context& ctx);
Reply HandleDownload(Context& ctx);
Reply HandleFileSizeLimit(Context& ctx);

// Tags, search and the recycle bin.
Reply HandleTags(Context& ctx);
Reply HandleSearch(Context& ctx);
Reply HandleSearchByNote(Context& ctx);
Reply HandleListDeleted(Context& ctx);
Reply HandlePurgeDeleted(Context& ctx);
Reply HandleRestoreDeleted(Context& ctx);

// The route of a request: method and path segments ("#" a number, "*" one
// segment, "**" the rest) to a handler; the wildcard values go to args.
using Handler = Reply (*)(Context&);
enum class RouteMatch { Found, WrongMethod, None };
RouteMatch FindRoute(const std::string& method, const std::vector<std::string>& segments, Handler& handler,
                     std::vector<std::string>& args);

} // namespace vsim
