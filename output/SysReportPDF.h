#pragma once
// How the sending routines get the PDF of the report being viewed: the
// report viewer hands them a routine that prints its report to the given
// file (no print dialog, not opened afterwards). It answers false when no
// file was made; it reports that failure itself.

#include <QString>

#include <functional>

using TPrintReportToPDF = std::function<bool(const QString& pdfPath)>;

// A file name made of report values (account, document number, report name):
// characters that would leave the PDF folder or that file systems refuse
// become "_".
QString sg_SafePDFBaseName(const QString& baseName);

// Why the PDF at path may not be sent (missing, not a file, empty), naming
// it; empty when it may. The last check before a mail or message takes it.
QString sg_PdfAttachmentProblem(const QString& path);
