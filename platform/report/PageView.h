#pragma once
// The preview of a laid-out report: its pages one below the other on a grey
// ground, each with a shadow, scrolled and zoomed as a print preview is.
// Only the pages in sight are painted: a page is rendered once at the zoom
// it is seen at and kept while it fits a small cache, so a report of
// thousands of pages opens as quickly as one of a single page.

#include <QAbstractScrollArea>
#include <QElapsedTimer>
#include <QImage>
#include <QPoint>

#include <algorithm>
#include <list>

namespace report {

struct Document;

class PageView : public QAbstractScrollArea {
    Q_OBJECT
public:
    enum ZoomMode { CustomZoom, FitToWidth, FitInView };

    explicit PageView(QWidget* parent = nullptr);
    ~PageView() override;

    // The document shown (not owned; null shows none). Call again whenever
    // its pages changed: the view starts afresh on its first page.
    void setDocument(const Document* doc);
    int pageCount() const;

    // 1-based; the page taking most of the view since the last scroll, or
    // the page last asked for. 0 without pages.
    int currentPage() const { return current_; }
    // Brings page (clamped) into view: its top at the top of the view, or
    // the whole page centred where it fits.
    void setCurrentPage(int page);

    // 1.0 shows the paper at its size on the screen.
    qreal zoomFactor() const { return zoom_; }
    // Keeps the point at the centre of the view where it is.
    void setZoomFactor(qreal zoom);
    ZoomMode zoomMode() const { return mode_; }
    // The current page fills the view's width, or fits whole in the view;
    // kept through resizes until the zoom is set.
    void fitToWidth();
    void fitInView();

    // Where page's paper is in the viewport (whole pixels; it may lie
    // outside the viewport); empty for no such page.
    QRect pageRect(int page) const;

    // Pages rendered whole since the view was made: each shown page once per
    // zoom while it stays in the cache. A paint renders for a few hundredths
    // of a second at most; a page not whole by then is rendered on in the
    // paints that follow, the window handling its events in between.
    int renderedPages() const { return rendered_; }
    // What one paint spends rendering at most (40 ms); 0 renders one
    // operation a paint (for tests).
    void setPaintSlice(int ms) { sliceMs_ = std::max(0, ms); }
    // Whether page is rendered whole at the current zoom.
    bool pageReady(int page) const;
    // The image a page of devicePixels is rendered into: the same, or
    // smaller when it would pass 16 megapixels (then drawn enlarged).
    static QSize imageSize(const QSize& devicePixels);

signals:
    // The current page or the zoom changed.
    void previewChanged();

protected:
    void paintEvent(QPaintEvent* e) override;
    void resizeEvent(QResizeEvent* e) override;
    void scrollContentsBy(int dx, int dy) override;
    void mousePressEvent(QMouseEvent* e) override;
    void mouseMoveEvent(QMouseEvent* e) override;
    void mouseReleaseEvent(QMouseEvent* e) override;

private:
    struct Cached {
        int page;
        QSize size; // device pixels
        QImage image;
        int nextOp = 0; // rendered up to here
        bool done = false;
    };

    // Page slots in points: the paper with a border all round.
    qreal border() const;
    QSizeF slotSize() const;
    // Pixels per point at the current zoom.
    qreal scale() const;
    // Where the slots start in viewport pixels (centred when they are
    // narrower or shorter than the view).
    QPointF origin() const;
    // A rendered page's size in device pixels at the current zoom.
    QSize deviceSize() const;
    void updateScrollBars();
    void applyFit();
    void showPage(int page);
    int pageAtView() const;
    void updateCurrent();
    const QImage& pageImage(int page, const QSize& devicePixels, const QElapsedTimer& slice);

    const Document* doc_ = nullptr;
    qreal zoom_ = 1.0;
    ZoomMode mode_ = CustomZoom;
    int current_ = 0;
    int rendered_ = 0;
    std::list<Cached> cache_; // most recently used first
    bool dragging_ = false;
    QPoint dragFrom_;
    QPoint dragScroll_;
    bool settingScroll_ = false;
    int sliceMs_ = 40;
};

} // namespace report
