// SPDX-License-Identifier: MIT
#pragma once
#include "color.h"
#include "control.h"
#include "picture.h"
#include "stretch_blt.h"

namespace kv {

struct PictureBoxSettings {
    Place place;                       // twips
    bool visible = true;
    int borderStyle = 1;               // 0 none; 1 fixed single, a sunken edge of 2 pixels a side
    ScaleMode scaleMode = ScaleMode::Twips;
    bool autoSize = false;
    bool autoRedraw = false;
    Color backColor = colors::buttonFace;
    Color foreColor = colors::buttonText;
    Picture picture;
    int tabIndex = 0;                  // a picture box takes the focus, by Tab or a click
};

// A picture box. Picture is its default property; with AutoSize a new picture sets the inner
// size to its own; with AutoRedraw it keeps a persistent image that hDC draws into and Image
// returns whole.
class PictureBox : public Control, public Container {
public:
    PictureBox(Container& holder, const PictureBoxSettings& settings);
    ~PictureBox() override;

    Picture picture() const;
    void setPicture(const Picture& picture);
    // Assigning one box to another assigns their default properties.
    PictureBox& operator=(const PictureBox& other);
    PictureBox& operator=(const Picture& picture);

    float ScaleWidth() const;
    float ScaleHeight() const;
    // The persistent image as a bitmap picture, whole.
    Picture Image() const;
    // The persistent image's drawing surface.
    HDC hDC();
    Color BackColor() const;

    struct Impl;
    Impl& boxImpl() const { return *m_box; }

private:
    void placeChanged() override;
    std::unique_ptr<Impl> m_box;
};

} // namespace kv
