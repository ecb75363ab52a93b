// Where the persons of a sociometric question come from: the table "Users" of the shared
// database (network mode) or the persons of the file data storage (local mode).

#include "session/engine/UBrowserServices.h"

#include "foundation/UdmDB.h"
#include "foundation/UPeople.h"
#include "testmodel/uFileDataStorage.h"

namespace quorvina {

// Both sources build a fresh list and return it by value, one record per table row or stored user,
// in the order the source yields them. IsUsing is copied rather than filtered on, so unused
// persons are in the list too. An empty result can mean no persons or, for the table, a query that
// could not be had or opened.
std::vector<TPeerRecord> TUsersTablePeerSource::Peers()
{
    std::vector<TPeerRecord> peers;
    // Declared at function level so that it outlives the loop reading through the query obtained
    // from it.
    TPooledQuery pooled;
    TNVDataSet *query = pooled.Query();
    if (!query)
        return peers; // the overload message was shown
    // Rows are sorted by id, not by the UserID that goes into the record.
    if (!OpenQuery(query,
                   QStringLiteral("SELECT UserID, PID, IsUsing, LastName, FirstName, MiddleName, Birthday FROM Users "
                                  "ORDER BY id")))
        return peers;
    for (query->First(); !query->Eof(); query->Next()) {
        TPeerRecord p;
        p.UserID = ColumnInteger(query, QStringLiteral("UserID"), -1);
        p.PID = ColumnString(query, QStringLiteral("PID"));
        p.IsUsing = ColumnBoolean(query, QStringLiteral("IsUsing"), false);
        p.LastName = ColumnString(query, QStringLiteral("LastName"));
        p.FirstName = ColumnString(query, QStringLiteral("FirstName"));
        p.MiddleName = ColumnString(query, QStringLiteral("MiddleName"));
        p.Birthday = TDateTime(ColumnFloat(query, QStringLiteral("Birthday"), 0.0));
        peers.push_back(p);
    }
    return peers;
}

std::vector<TPeerRecord> TFileStoragePeerSource::Peers()
{
    std::vector<TPeerRecord> peers;
    const TNVCollection<TUser> &users = FileDataStorage.Users;
    peers.reserve(size_t(users.Count()));
    for (int i = 0; i < users.Count(); ++i) {
        const TUser *u = users.Items(i);
        TPeerRecord p;
        // The number is the position counted from 1: the user at index 2 gets 3. Removing or
        // reordering earlier users therefore changes it, while PID comes from the user itself.
        p.UserID = i + 1;
        p.PID = u->PID;
        p.IsUsing = u->IsUsing;
        p.LastName = u->LastName;
        p.FirstName = u->FirstName;
        p.MiddleName = u->MiddleName;
        p.Birthday = u->Birthday;
        peers.push_back(p);
    }
    return peers;
}

} // namespace quorvina
