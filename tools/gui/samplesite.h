#ifndef PARKLINK_GUI_SAMPLESITE_H
#define PARKLINK_GUI_SAMPLESITE_H

#include <QString>

// Writes a small site as a survey and a campaign half-way through would
// leave it: three stations with their nodes, a few of them in trouble, and
// a node firmware campaign in its second wave. For the pictures of the
// Site panel.
bool writeSampleSite(const QString &fileName, QString *error);

#endif // PARKLINK_GUI_SAMPLESITE_H
