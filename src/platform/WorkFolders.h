#pragma once
// Private work folders under the temporary folder, standing in for the system's "Tavro\",
// "Tavro HF\", "Tavro Gateway\" and "Tavro Gateway HF\": created with mode 0700 under a name no
// other user can predict, so nobody else can plant files or links in them.
#include <QString>

namespace vx {

class WorkFolder {
public:
    // role: the system's name of the folder ("Tavro", "Tavro HF", ...).
    explicit WorkFolder(QString role);
    // Leaves the folder in place (remove() takes it away) but lets go of it: from then on
    // removeAbandoned() may take it.
    ~WorkFolder();
    WorkFolder(const WorkFolder&) = delete;
    WorkFolder& operator=(const WorkFolder&) = delete;

    // Creates the folder when it does not exist yet; true when it exists afterwards.
    bool create();
    bool exists() const;
    // Native path with trailing "/"; empty before create().
    QString path() const { return m_path; }
    QString role() const { return m_role; }
    // Removes everything inside, never following symbolic links.
    bool empty();
    // Empties and removes the folder.
    bool remove();
    // Removes the folders of this role that earlier runs of this user left behind (a run that was
    // killed): those no live WorkFolder holds. Returns how many were removed.
    static int removeAbandoned(const QString& role);

private:
    void release();
    QString m_role;
    QString m_path;
    int m_holdFd = -1; // an exclusive flock on the folder while this object lives
};

// Removes everything below folder without following symbolic links (links themselves are removed).
// Returns false when something could not be removed.
bool emptyFolderNoFollow(const QString& folder);

} // namespace vx
