/*
 * Maps a method and path segments to a handler by walking a fixed table in order. A pattern is
 * matched part by part: "*" takes any segment, "#" a numeric one, "**" the rest of the path, and
 * other parts must be equal; captures become the handler's arguments. The first route matching
 * both path and method wins; a path that matches only under other methods gives WrongMethod, which
 * the server answers with 405.
 */
#include "SimHandlers.h"

#include <sstream>

namespace vsim {

namespace {

struct Route {
    const char* Method;
    const char* Pattern;
    Handler Fn;
};

const Route kRoutes[] = {
    {"GET", "public/api/status", HandleStatus},
    {"GET", "public/api/messages/*", HandleMessages},
    {"POST", "api/login", HandleLogin},
    {"POST", "api/certlogin", HandleCertLogin},
    {"GET", "public/api/loginStatus", HandleLoginStatus},
    {"GET", "public/api/user/config", HandleUserConfig},
    {"POST", "api/user/secondfactor", HandleSecondFactor},
    {"GET", "safe/boxes", HandleListBoxes},
    {"GET", "safe/boxes/#/boxes", HandleListGroupBoxes},
    {"GET", "safe/boxes/#", HandleGetBox},
    {"POST", "safe/boxes/#", HandleCreateBox},
    {"PUT", "safe/boxes/#", HandleUpdateBox},
    {"DELETE", "safe/boxes/#", HandleDeleteBox},
    {"GET", "safe/boxes/#/records", HandleListRecords},
    {"POST", "safe/boxes/#/records", HandleCreateRecord},
    {"GET", "safe/records/#", HandleGetRecord},
    {"PUT", "safe/records/#", HandleUpdateRecord},
    {"DELETE", "safe/records/#", HandleDeleteRecord},
    {"GET", "safe/records/#/passwords", HandleGetPasswords},
    {"POST", "safe/records/#/passwords", HandleSetPasswords},
    {"POST", "safe/records/#/upload/file", HandleUpload},
    {"POST", "safe/records/#/download/file", HandleDownload},
    {"GET", "safe/fileSizeLimit", HandleFileSizeLimit},
    {"GET", "safe/tags", HandleTags},
    {"GET", "safe/search/**", HandleSearch},
    {"GET", "safe/searchIdsByNote/**", HandleSearchByNote},
    {"GET", "safe/deleted", HandleListDeleted},
    {"DELETE", "safe/deleted", HandlePurgeDeleted},
    {"PUT", "safe/deleted", HandleRestoreDeleted},
};

// Up to nine characters of digits and minus signs, so "42" and "-1" pass while "1234567890" and
// "abc" do not.
bool IsNumber(const std::string& text) {
    return !text.empty() && text.size() < 10 && text.find_first_not_of("-0123456789") == std::string::npos;
}

bool Matches(const char* pattern, const std::vector<std::string>& segments, std::vector<std::string>& args) {
    std::istringstream parts(pattern);
    std::string part;
    std::size_t index = 0;
    args.clear();
    while (std::getline(parts, part, '/')) {
        if (index >= segments.size())
            return false;
        if (part == "**") {
            std::string rest = segments[index];
            for (std::size_t i = index + 1; i < segments.size(); ++i)
                rest += "/" + segments[i];
            args.push_back(rest);
            return true;
        }
        const std::string& segment = segments[index++];
        if (part == "*" || (part == "#" && IsNumber(segment)))
            args.push_back(segment);
        else if (part != segment)
            return false;
    }
    // Every segment must be used, so "safe/boxes" does not match safe/boxes/5.
    return index == segments.size();
}

} // namespace

RouteMatch FindRoute(const std::string& method, const std::vector<std::string>& segments, Handler& handler,
                     std::vector<std::string>& args) {
    RouteMatch result = RouteMatch::None;
    for (const Route& route : kRoutes) {
        if (!Matches(route.Pattern, segments, args))
            continue;
        // POST safe/records/7 matches three patterns under other methods and none under POST, so
        // it ends as WrongMethod.
        if (method == route.Method) {
            handler = route.Fn;
            return RouteMatch::Found;
        }
        result = RouteMatch::WrongMethod;
    }
    return result;
}

} // namespace vsim
