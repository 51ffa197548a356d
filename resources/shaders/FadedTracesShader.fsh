#ifdef GL_ES
precision mediump float;
#endif

// The channel's colour, as strong as the faded traces that light this pixel together.
uniform vec4 u_color;
uniform sampler2D u_texture;

varying vec2 v_texCoord;

void main()
{
    gl_FragColor = vec4(u_color.rgb, texture2D(u_texture, v_texCoord).a);
}
