// picture.h -- from drawn frames to the frames an offline run hands over: supersampled
// frames averaged down, sub-frames averaged over the shutter, and the show's 4:3 picture
// placed between black bars in a frame of another shape.
#pragma once

#include <cstdint>
#include <vector>

// Where the picture sits in the output frame and how it is drawn. Rows count from the
// bottom, as the GL reads them back.
struct PictureLayout {
    int outW = 0, outH = 0; // the frame handed over
    int x = 0, y = 0;       // the picture's lower-left corner in it
    int w = 0, h = 0;       // the picture's size
    int ssaa = 1;           // drawn at ssaa * w by ssaa * h, each ssaa x ssaa block averaged
};

// The show's 4:3 picture centred in a width x height frame, at the full height or width.
// Its other side is the whole number nearest 4:3 whose bars come out equal.
PictureLayout FitPicture(int width, int height);
// The size each frame is drawn at.
int DrawWidth(const PictureLayout &l);
int DrawHeight(const PictureLayout &l);
// The whole frame as the picture, drawn at its own size.
PictureLayout WholePicture(int width, int height);
// True when a drawn frame is already the frame handed over.
bool PassesThrough(const PictureLayout &l);

// Sums of drawn frames (several when sub-frames are averaged), one per picture pixel and
// channel.
struct PictureSum {
    std::vector<uint32_t> sum;
    int frames = 0;
};
// Adds one drawn frame (DrawWidth x DrawHeight RGB, no padding), reduced to the picture.
void PictureAdd(PictureSum &s, const PictureLayout &l, const uint8_t *drawn);
// The output frame (outW x outH RGB): the average of the frames added, rounded to
// nearest, inside black bars. Starts the next sum.
void PictureTake(PictureSum &s, const PictureLayout &l, std::vector<uint8_t> &out);
