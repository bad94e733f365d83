#include "PageView.h"

#include "ReportEngine.h"

#include <QLinearGradient>
#include <QMouseEvent>
#include <QPaintEvent>
#include <QPainter>
#include <QRadialGradient>
#include <QScrollBar>
#include <QTimer>

#include <algorithm>
#include <cmath>
#include <limits>

namespace report {

namespace {

constexpr int kFitMargin = 2;              // pixels left round a page fitted in the view
constexpr qsizetype kCacheBytes = 64 << 20; // rendered pages kept beyond those in sight
// A page's image at most (16 megapixels, 64 MB): a larger page, or a higher
// zoom, is rendered at this size and drawn enlarged.
constexpr qint64 kMaxImagePixels = qint64(16) << 20;

} // namespace

PageView::PageView(QWidget* parent) : QAbstractScrollArea(parent)
{
    viewport()->setCursor(Qt::OpenHandCursor);
    viewport()->setAttribute(Qt::WA_OpaquePaintEvent);
    setFocusPolicy(Qt::StrongFocus);
}

PageView::~PageView() = default;

void PageView::setDocument(const Document* doc)
{
    doc_ = doc;
    cache_.clear();
    current_ = pageCount() > 0 ? 1 : 0;
    if (mode_ != CustomZoom)
        applyFit();
    else
        updateScrollBars();
    settingScroll_ = true;
    horizontalScrollBar()->setValue(0);
    verticalScrollBar()->setValue(0);
    settingScroll_ = false;
    viewport()->update();
    emit previewChanged();
}

int PageView::pageCount() const
{
    return doc_ && !doc_->pageSize.isEmpty() ? static_cast<int>(doc_->pages.size()) : 0;
}

qreal PageView::border() const
{
    // As wide as print previews draw it: a 25th of the paper's longer side.
    return doc_ ? std::max(doc_->pageSize.width(), doc_->pageSize.height()) / 25.0 : 0;
}

QSizeF PageView::slotSize() const
{
    if (!doc_)
        return {};
    const qreal b = border();
    return doc_->pageSize + QSizeF(2 * b, 2 * b);
}

qreal PageView::scale() const
{
    return zoom_ * logicalDpiY() / 72.0;
}

QPointF PageView::origin() const
{
    const qreal s = scale();
    const QSizeF slot = slotSize();
    const qreal w = slot.width() * s;
    const qreal h = slot.height() * s * pageCount();
    const QSize v = viewport()->size();
    return {w < v.width() ? (v.width() - w) / 2 : -horizontalScrollBar()->value(),
            h < v.height() ? (v.height() - h) / 2 : -verticalScrollBar()->value()};
}

void PageView::updateScrollBars()
{
    const qreal s = scale();
    const QSizeF slot = slotSize();
    // Scroll bars count in int: a report of millions of pages stops short.
    constexpr double kMax = std::numeric_limits<int>::max() / 2;
    const int w = static_cast<int>(std::min(kMax, std::ceil(slot.width() * s)));
    const int h = static_cast<int>(std::min(kMax, std::ceil(slot.height() * s * pageCount())));
    const QSize v = viewport()->size();
    const bool old = settingScroll_;
    settingScroll_ = true;
    horizontalScrollBar()->setRange(0, std::max(0, w - v.width()));
    horizontalScrollBar()->setPageStep(v.width());
    horizontalScrollBar()->setSingleStep(std::max(1, v.width() / 20));
    verticalScrollBar()->setRange(0, std::max(0, h - v.height()));
    if (mode_ == FitInView) {
        // A step is a page.
        const int page = std::max(1, static_cast<int>(std::lround(slot.height() * s)));
        verticalScrollBar()->setPageStep(page);
        verticalScrollBar()->setSingleStep(page);
    } else {
        verticalScrollBar()->setPageStep(v.height());
        verticalScrollBar()->setSingleStep(std::max(1, v.height() / 20));
    }
    settingScroll_ = old;
}

void PageView::applyFit()
{
    const QSizeF slot = slotSize();
    if (slot.isEmpty())
        return;
    const QSize v = viewport()->size();
    qreal s = 0;
    if (mode_ == FitToWidth)
        s = v.width() / slot.width();
    else if (mode_ == FitInView)
        s = std::min((v.width() - 2 * kFitMargin) / slot.width(), (v.height() - 2 * kFitMargin) / slot.height());
    if (s > 0)
        zoom_ = s * 72.0 / logicalDpiY();
    updateScrollBars();
}

void PageView::showPage(int page)
{
    if (page < 1 || page > pageCount())
        return;
    const qreal slotPx = slotSize().height() * scale();
    const qreal top = (page - 1) * slotPx;
    const int vh = viewport()->height();
    const qreal y = slotPx <= vh ? top + slotPx / 2 - vh / 2.0 : top;
    settingScroll_ = true;
    verticalScrollBar()->setValue(static_cast<int>(std::lround(y)));
    settingScroll_ = false;
    viewport()->update();
}

void PageView::setCurrentPage(int page)
{
    if (pageCount() == 0)
        return;
    page = std::clamp(page, 1, pageCount());
    showPage(page);
    // The page asked for is the current one, even where the view could not
    // scroll far enough to give it the most room (the last pages).
    if (page != current_) {
        current_ = page;
        emit previewChanged();
    }
}

void PageView::setZoomFactor(qreal zoom)
{
    zoom = std::clamp(zoom, 0.05, 10.0);
    const QSize v = viewport()->size();
    const QPointF o = origin();
    const qreal old = scale();
    // The point in the middle of the view, in points.
    const QPointF centre((v.width() / 2.0 - o.x()) / old, (v.height() / 2.0 - o.y()) / old);
    mode_ = CustomZoom;
    zoom_ = zoom;
    updateScrollBars();
    const qreal s = scale();
    settingScroll_ = true;
    horizontalScrollBar()->setValue(static_cast<int>(std::lround(centre.x() * s - v.width() / 2.0)));
    verticalScrollBar()->setValue(static_cast<int>(std::lround(centre.y() * s - v.height() / 2.0)));
    settingScroll_ = false;
    viewport()->update();
    emit previewChanged();
}

void PageView::fitToWidth()
{
    mode_ = FitToWidth;
    applyFit();
    showPage(current_);
    emit previewChanged();
}

void PageView::fitInView()
{
    mode_ = FitInView;
    applyFit();
    showPage(current_);
    emit previewChanged();
}

int PageView::pageAtView() const
{
    const int n = pageCount();
    if (n == 0)
        return 0;
    const qreal s = scale();
    const QSizeF slot = slotSize() * s;
    const QPointF o = origin();
    const QRectF view(QPointF(0, 0), viewport()->size());
    const int first = std::clamp(static_cast<int>(std::floor(-o.y() / slot.height())), 0, n - 1);
    const int last = std::clamp(static_cast<int>(std::floor((view.height() - o.y()) / slot.height())), 0, n - 1);
    // The page with the most room in the view; the first of equals.
    int best = current_;
    qreal most = 0;
    for (int i = first; i <= last; ++i) {
        const QRectF shown = QRectF(o.x(), o.y() + i * slot.height(), slot.width(), slot.height()) & view;
        const qreal area = shown.width() * shown.height();
        if (area > most + 0.5) {
            most = area;
            best = i + 1;
        }
    }
    return best;
}

void PageView::updateCurrent()
{
    const int page = pageAtView();
    if (page != current_) {
        current_ = page;
        emit previewChanged();
    }
}

void PageView::scrollContentsBy(int, int)
{
    viewport()->update();
    if (!settingScroll_)
        updateCurrent();
}

void PageView::resizeEvent(QResizeEvent* e)
{
    QAbstractScrollArea::resizeEvent(e);
    if (mode_ == CustomZoom) {
        updateScrollBars();
        return;
    }
    if (mode_ == FitInView) {
        applyFit();
        showPage(current_);
    } else {
        // Wider or narrower, the same part of the page stays in sight.
        const qreal old = scale();
        const QPointF o = origin();
        const qreal y = (-o.y()) / old;
        applyFit();
        settingScroll_ = true;
        verticalScrollBar()->setValue(static_cast<int>(std::lround(y * scale())));
        settingScroll_ = false;
    }
    emit previewChanged();
}

QSize PageView::imageSize(const QSize& devicePixels)
{
    const qint64 pixels = qint64(devicePixels.width()) * devicePixels.height();
    if (pixels <= kMaxImagePixels)
        return devicePixels;
    const double f = std::sqrt(double(kMaxImagePixels) / double(pixels));
    return {std::max(1, static_cast<int>(devicePixels.width() * f)), std::max(1, static_cast<int>(devicePixels.height() * f))};
}

bool PageView::pageReady(int page) const
{
    const QSize device = deviceSize();
    return std::any_of(cache_.begin(), cache_.end(), [&](const Cached& c) { return c.page == page && c.size == device && c.done; });
}

const QImage& PageView::pageImage(int page, const QSize& devicePixels, const QElapsedTimer& slice)
{
    auto found = std::find_if(cache_.begin(), cache_.end(), [&](const Cached& c) { return c.page == page && c.size == devicePixels; });
    if (found == cache_.end()) {
        // Another zoom: what is kept is of no more use.
        if (!cache_.empty() && cache_.front().size != devicePixels)
            cache_.clear();
        QImage image(imageSize(devicePixels), QImage::Format_ARGB32_Premultiplied);
        image.fill(Qt::white);
        cache_.push_front({page, devicePixels, std::move(image)});
    } else {
        cache_.splice(cache_.begin(), cache_, found);
    }
    Cached& c = cache_.front();
    if (!c.done) {
        // Rendered on from where the last paint stopped, for what is left of
        // this paint's slice.
        {
            QPainter p(&c.image);
            c.nextOp = renderPageFrom(p, *doc_, page - 1, QRectF(QPointF(0, 0), QSizeF(c.image.size())), c.nextOp,
                                      [&] { return slice.elapsed() >= sliceMs_; });
        }
        c.done = c.nextOp >= static_cast<int>(doc_->pages[static_cast<std::size_t>(page - 1)].ops.size());
        if (c.done)
            ++rendered_;
        else
            QTimer::singleShot(0, viewport(), [v = viewport()] { v->update(); });
    }
    const qsizetype each = std::max<qsizetype>(1, cache_.front().image.sizeInBytes());
    // Pages in sight stay whatever they weigh (at the zooms that make them
    // large, no more than two are in sight).
    const std::size_t keep = static_cast<std::size_t>(std::max<qsizetype>(2, kCacheBytes / each));
    while (cache_.size() > keep)
        cache_.pop_back();
    return cache_.front().image;
}

QSize PageView::deviceSize() const
{
    const QSizeF paper = doc_ ? doc_->pageSize * scale() : QSizeF();
    const qreal dpr = viewport()->devicePixelRatioF();
    return {std::max(1, static_cast<int>(std::lround(paper.width() * dpr))),
            std::max(1, static_cast<int>(std::lround(paper.height() * dpr)))};
}

QRect PageView::pageRect(int page) const
{
    if (page < 1 || page > pageCount())
        return {};
    const qreal s = scale();
    const qreal b = border() * s;
    const QPointF o = origin();
    // Whole pixels, so the rendered page is drawn one to one.
    const QPoint at(static_cast<int>(std::lround(o.x() + b)),
                    static_cast<int>(std::lround(o.y() + (page - 1) * slotSize().height() * s + b)));
    const QSizeF size = QSizeF(deviceSize()) / viewport()->devicePixelRatioF();
    return {at, size.toSize()};
}

void PageView::paintEvent(QPaintEvent* e)
{
    QPainter p(viewport());
    p.fillRect(e->rect(), Qt::gray);
    const int n = pageCount();
    if (n == 0)
        return;
    const qreal slot = slotSize().height() * scale();
    const QPointF o = origin();
    const QRect exposed = e->rect();
    const int first = std::clamp(static_cast<int>(std::floor((exposed.top() - o.y()) / slot)), 0, n - 1);
    const int last = std::clamp(static_cast<int>(std::floor((exposed.bottom() - o.y()) / slot)), 0, n - 1);
    const QSize device = deviceSize();
    QElapsedTimer slice;
    slice.start();
    for (int i = first + 1; i <= last + 1; ++i) {
        const QRectF rect(pageRect(i));
        const qreal sh = rect.width() / 100;
        if (!rect.adjusted(0, 0, sh, sh).intersects(exposed))
            continue;
        // The shadow to the right and below.
        const QRectF right(rect.topRight() + QPointF(0, sh), rect.bottomRight() + QPointF(sh, 0));
        QLinearGradient rg(right.topLeft(), right.topRight());
        rg.setColorAt(0, QColor(0, 0, 0, 255));
        rg.setColorAt(1, QColor(0, 0, 0, 0));
        p.fillRect(right, rg);
        const QRectF below(rect.bottomLeft() + QPointF(sh, 0), rect.bottomRight() + QPointF(0, sh));
        QLinearGradient bg(below.topLeft(), below.bottomLeft());
        bg.setColorAt(0, QColor(0, 0, 0, 255));
        bg.setColorAt(1, QColor(0, 0, 0, 0));
        p.fillRect(below, bg);
        const QRectF corner(rect.bottomRight(), rect.bottomRight() + QPointF(sh, sh));
        QRadialGradient cg(corner.topLeft(), sh, corner.topLeft());
        cg.setColorAt(0, QColor(0, 0, 0, 255));
        cg.setColorAt(1, QColor(0, 0, 0, 0));
        p.fillRect(corner, cg);
        p.drawImage(rect, pageImage(i, device, slice));
    }
}

void PageView::mousePressEvent(QMouseEvent* e)
{
    if (e->button() != Qt::LeftButton)
        return QAbstractScrollArea::mousePressEvent(e);
    // The page is dragged with the hand.
    dragging_ = true;
    dragFrom_ = e->position().toPoint();
    dragScroll_ = QPoint(horizontalScrollBar()->value(), verticalScrollBar()->value());
    viewport()->setCursor(Qt::ClosedHandCursor);
    e->accept();
}

void PageView::mouseMoveEvent(QMouseEvent* e)
{
    if (!dragging_)
        return QAbstractScrollArea::mouseMoveEvent(e);
    const QPoint d = e->position().toPoint() - dragFrom_;
    horizontalScrollBar()->setValue(dragScroll_.x() - d.x());
    verticalScrollBar()->setValue(dragScroll_.y() - d.y());
    e->accept();
}

void PageView::mouseReleaseEvent(QMouseEvent* e)
{
    if (e->button() != Qt::LeftButton || !dragging_)
        return QAbstractScrollArea::mouseReleaseEvent(e);
    dragging_ = false;
    viewport()->setCursor(Qt::OpenHandCursor);
    e->accept();
}

} // namespace report
