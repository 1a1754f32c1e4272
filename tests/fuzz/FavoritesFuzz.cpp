// The stored favourites of a source (a settings value other programs and older versions wrote):
// read against a small catalogue, stored back, and read again to the same entries.
// fuzz target links: vx_viewer_pages
#include "FuzzSupport.h"

#include "catalog/QueltTree.h"
#include "viewer/pages/Favorites.h"

using namespace vx;
using namespace vx::viewer;

extern "C" int LLVMFuzzerInitialize(int* argc, char*** argv) {
    vxfuzz::initialize(argc, argv, [] {
        return vxfuzz::Seeds{{"two", "a,b,"}, {"raw-and-blank", "c,,gone-42,\r\n b,"}, {"empty", ""}};
    });
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    const QString stored = QString::fromUtf8(vxfuzz::input(data, size));
    static TQueltTree* tree = [] {
        auto* t = new TQueltTree;
        TQueltTreeNode* home = t->AddChild(nullptr, QStringLiteral("Home"));
        home->Record_ID = QStringLiteral("h");
        for (const char* id : {"a", "b", "c"})
            t->AddChild(home, QStringLiteral("Kestrin"))->Record_ID = QString::fromLatin1(id);
        return t;
    }();
    FavoritesList list;
    list.Load(stored, *tree);
    const QString again = list.StoredText();
    FavoritesList reread;
    reread.Load(again, *tree);
    VX_FUZZ_CHECK(reread.entries() == list.entries());
    VX_FUZZ_CHECK(reread.StoredText() == again);
    for (int i = 0; i < list.count(); ++i)
        VX_FUZZ_CHECK(!list.entries()[i].id.contains(QLatin1Char(',')));
    return 0;
}
